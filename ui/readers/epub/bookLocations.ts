// The locations of a book's sections, read from the book's own bytes: the work of the
// locations worker, away from the page and its documents.
import { decodeBookText } from './decodeBookText';
import { sectionLocations } from './sectionLocations';
import { stripInternalSubset } from './stripInternalSubset';
import { zipEntries, zipEntryBytes } from './zipEntries';

export interface LocationsJob {
  bytes: Uint8Array;
  /** Each section's file in the zip and epub.js's written form of its CFI base. */
  sections: { file: string; base: string }[];
  chars: number;
}

/** Per section of the job, its locations, or null for a section left to epub.js. */
export type SectionsLocations = (string[] | null)[];

export function bookLocations(job: LocationsJob): SectionsLocations {
  const entries = zipEntries(job.bytes);
  return job.sections.map(({ file, base }) => {
    const entry = entries?.get(file);
    const bytes = entry && zipEntryBytes(job.bytes, entry);
    if (!bytes) return null;
    return sectionLocations(stripInternalSubset(decodeBookText(bytes)), base, job.chars);
  });
}
