// Reads a book's locations off the page's thread: one job, one answer.
import { bookLocations } from './bookLocations';
import type { LocationsJob } from './locationsJob';

self.onmessage = (event: MessageEvent<LocationsJob>) => {
  self.postMessage(bookLocations(event.data));
};
