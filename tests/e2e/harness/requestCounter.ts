// A loopback HTTP server that counts the connections it accepts and the requests
// it receives, so a test can show that a book reached nothing outside the app. It
// answers every request with an empty 204, keeps at most `limit` request lines and
// ends every connection when closed.
import { createServer, type IncomingMessage } from 'node:http';
import type { Socket } from 'node:net';

export interface CountedRequest {
  method: string;
  url: string;
}

export interface RequestCounter {
  // http://127.0.0.1:<port>, without a trailing slash.
  origin: string;
  port: number;
  // Requests received so far (counted even past the kept limit).
  count(): number;
  // TCP connections accepted so far, whether or not a request came over them
  // (a preconnect opens one and sends nothing).
  connections(): number;
  // The first `limit` requests, in arrival order.
  requests(): readonly CountedRequest[];
  close(): Promise<void>;
}

interface RequestCounterOptions {
  // 0 picks a free port.
  port?: number;
  limit?: number;
}

export async function startRequestCounter(options: RequestCounterOptions = {}): Promise<RequestCounter> {
  const limit = options.limit ?? 1000;
  const kept: CountedRequest[] = [];
  let total = 0;
  let accepted = 0;
  const sockets = new Set<Socket>();
  const server = createServer((request: IncomingMessage, response) => {
    total += 1;
    if (kept.length < limit) kept.push({ method: request.method ?? '', url: request.url ?? '' });
    request.resume();
    response.writeHead(204, { connection: 'close' });
    response.end();
  });
  server.requestTimeout = 5000;
  server.headersTimeout = 5000;
  server.maxHeadersCount = 100;
  server.on('connection', (socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, '127.0.0.1', () => resolve());
  });
  const address = server.address();
  if (!address || typeof address !== 'object') throw new Error('request counter has no port');
  return {
    origin: `http://127.0.0.1:${address.port}`,
    port: address.port,
    count: () => total,
    connections: () => accepted,
    requests: () => kept.slice(),
    close: () =>
      new Promise<void>((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}
