// What the page's dependencies take from Node's "stream": sax derives its stream interface, unused by
// the page, from Stream, which in Node is an EventEmitter.
export { EventEmitter as Stream } from 'events';
