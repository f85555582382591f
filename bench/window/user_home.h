#pragma once

#include <string>
#include <vector>

namespace lumetra::bench {

// A fresh user for one launch: HOME with the XDG user folders, data, config,
// cache and runtime folders; removed when this goes away.
class UserHome {
 public:
  UserHome();
  ~UserHome();
  UserHome(const UserHome&) = delete;
  UserHome& operator=(const UserHome&) = delete;

  // A path inside the temporary HOME folder.
  std::string path(const std::string& name) const { return m_home + "/" + name; }
  // This process's environment with HOME, the XDG folders and DISPLAY replaced.
  std::vector<std::string> environment(const std::string& display) const;

 private:
  std::string m_home;
};

}  // namespace lumetra::bench
