// Reads a book's locations off the page's thread: one job, one answer.
import { bookLocations, type LocationsJob } from './bookLocations';

self.onmessage = (event: MessageEvent<LocationsJob>) => {
  self.postMessage(bookLocations(event.data));
};
