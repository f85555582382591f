// The locations of a book's sections, read from their stored bytes: the work of the
// locations worker, away from the page and its documents.
import { decodeBookText } from '../book/decodeBookText';
import { sectionLocations } from './sectionLocations';
import { stripInternalSubset } from '../book/stripInternalSubset';
import type { LocationsJob, SectionsLocations } from './locationsJob';
import { inflated } from '../book/zipEntries';

export function bookLocations(job: LocationsJob): SectionsLocations {
  return job.sections.map(({ stored, base }) => {
    const bytes = stored && inflated(job.data.subarray(stored.start, stored.end), stored.method, stored.size);
    if (!bytes) return null;
    return sectionLocations(stripInternalSubset(decodeBookText(bytes)), base, job.chars);
  });
}
