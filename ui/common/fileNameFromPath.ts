/** The last part of a path, with "\" and "/" both taken as separators. */
export function fileNameFromPath(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/');
  return parts[parts.length - 1];
}
