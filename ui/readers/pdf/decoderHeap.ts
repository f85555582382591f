/**
 * Caps every WebAssembly memory of this realm at `maxBytes`: a grow past it throws, as a grow
 * past the engine's own limit does, so the decoder's allocation fails instead of the process.
 * PDF.js's JPX decoder is the worker's only WebAssembly.
 */
export function capWasmMemory(maxBytes: number): void {
  const prototype = WebAssembly.Memory.prototype;
  const grow = prototype.grow;
  prototype.grow = function (this: WebAssembly.Memory, pages: number) {
    if (this.buffer.byteLength + pages * 65536 > maxBytes)
      throw new RangeError('WebAssembly.Memory.grow(): over the cap');
    return grow.call(this, pages);
  };
}
