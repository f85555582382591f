// PDF.js's worker (its code bounded at build time, see tools/pdfjsWorkerLimits.ts), with the
// decoder's heap capped. The cap is in before the worker handles its first message: messages
// wait until this module has run.
import 'pdfjs-dist/build/pdf.worker.mjs';
import { capWasmMemory } from './decoderHeap';
import { maxDecoderHeapBytes } from './limits';

capWasmMemory(maxDecoderHeapBytes);
