// The locations of a book's sections, read from their stored bytes: the work of the
// locations worker, away from the page and its documents.
import { scannedBookText } from '../book/bookText';
import { inflaterReusingBuffer, largestText } from '../book/zipEntries';
import { sectionLocations } from './sectionLocations';
import type { LocationsJob, SectionsLocations } from './locationsJob';

export function bookLocations(job: LocationsJob): SectionsLocations {
  const inflated = inflaterReusingBuffer();
  return job.sections.map(({ stored, base }) => {
    const bytes =
      stored && inflated(job.data.subarray(stored.start, stored.end), stored.method, stored.size, largestText);
    if (!bytes) return null;
    return sectionLocations(scannedBookText(bytes), base, job.chars);
  });
}
