# Run by the install before it writes any file: appends to the record each
# folder the install is about to make, without DESTDIR like the install's own
# manifest (make uninstall removes those folders once they are empty).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# The package's staging folder lies in the build tree and goes with it.
string(FIND "$ENV{DESTDIR}${prefix}/" "${lumetra_build_dir}/" inside)
if(inside EQUAL 0)
  return()
endif()
set(made "")
foreach(dir IN LISTS lumetra_install_dirs)
  set(path "${prefix}/${dir}")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}" AND NOT path STREQUAL prefix)
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
foreach(path IN LISTS made)
  file(APPEND "${lumetra_folders_record}" "${path}\n")
endforeach()
