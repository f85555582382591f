// Node's "stream" as the page has it: none. sax asks for its Stream only to give its stream
// interface, which the page does not use, a base; without one it makes a plain base itself.
module.exports = {};
