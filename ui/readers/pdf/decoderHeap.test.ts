import { afterEach, describe, expect, it } from 'vitest';
import { capWasmMemory } from './decoderHeap';

const page = 65536;
const grow = WebAssembly.Memory.prototype.grow;
afterEach(() => {
  WebAssembly.Memory.prototype.grow = grow;
});

describe('capWasmMemory', () => {
  it('lets a memory grow up to the cap and throws past it, as a grow past the engine limit does', () => {
    capWasmMemory(4 * page);
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 100 });
    expect(memory.grow(3)).toBe(1);
    expect(memory.buffer.byteLength).toBe(4 * page);
    expect(() => memory.grow(1)).toThrow(RangeError);
    expect(memory.buffer.byteLength).toBe(4 * page);
  });
});
