// The rules of the library list ("recentFiles"): most recently added first, at
// most recentFilesLimit paths, each at most once.

export const recentFilesLimit = 10;

/** The stored list as used: its first recentFilesLimit entries that are texts; not a list, the empty list. */
export function fitRecentFiles(value: unknown): string[] {
  const paths: string[] = [];
  if (!Array.isArray(value)) return paths;
  for (const item of value) {
    if (typeof item !== 'string') continue;
    paths.push(item);
    if (paths.length === recentFilesLimit) break;
  }
  return paths;
}

/** The list after opening `path` through the dialog: the path first, its earlier place dropped, cut to the limit. */
export function withRecentFile(paths: readonly string[], path: string): string[] {
  return [path, ...paths.filter((item) => item !== path)].slice(0, recentFilesLimit);
}

/** The list without `path`. */
export function withoutRecentFile(paths: readonly string[], path: string): string[] {
  return paths.filter((item) => item !== path);
}
