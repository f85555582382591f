// Memory of the running app's whole process tree (host, web and network processes),
// read from /proc, so a test can bound what a book costs. The anonymous part is read
// (heaps, buffers, canvases): the part mapped from the libraries' files is split among
// every program that maps them, and moves with whatever else runs on the machine.
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { RunningApp } from './app';

function groupOf(app: RunningApp): number {
  const pidFile = join(app.runDir, 'pid');
  if (!existsSync(pidFile)) throw new Error('the app wrote no pid file');
  return Number(readFileSync(pidFile, 'utf8'));
}

// Sums of the proportional set sizes of the app's process group, all of it and its anonymous part, in MiB.
export function groupMemoryMiB(app: RunningApp): { pss: number; anon: number } {
  const group = groupOf(app);
  let pss = 0;
  let anon = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const pgrp = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
      if (pgrp !== group) continue;
      const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      anon += Number(/^Pss_Anon:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return { pss: pss / 1024, anon: anon / 1024 };
}

// Sum of the anonymous proportional set sizes of the app's process group, in MiB.
export function groupAnonMiB(app: RunningApp): number {
  return groupMemoryMiB(app).anon;
}

export interface PeakSampler {
  // The highest sum seen so far, in MiB.
  peakMiB(): number;
  stop(): number;
}

// Samples groupAnonMiB every intervalMs until stopped; stop() returns the peak.
export function samplePeakAnon(app: RunningApp, intervalMs = 100): PeakSampler {
  let peak = groupAnonMiB(app);
  const timer = setInterval(() => {
    peak = Math.max(peak, groupAnonMiB(app));
  }, intervalMs);
  return {
    peakMiB: () => peak,
    stop() {
      clearInterval(timer);
      peak = Math.max(peak, groupAnonMiB(app));
      return peak;
    },
  };
}

// The processes of the app's group.
function groupPids(app: RunningApp): number[] {
  const group = groupOf(app);
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) === group) pids.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return pids;
}

function statusSumMiB(app: RunningApp, field: 'VmRSS' | 'VmHWM'): number {
  let kib = 0;
  for (const pid of groupPids(app)) {
    try {
      const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// The kernel's own high-water marks of the app's resident sets, for a peak no sampling can miss:
// resetResidentPeaks starts each process's mark again from its present size and returns the sum of
// those sizes; residentPeaksMiB is the sum of the marks since, in MiB. Each process's mark is its own
// peak, so the sum is at least the peak of the whole tree.
export function resetResidentPeaks(app: RunningApp): number {
  for (const pid of groupPids(app)) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // ended meanwhile, or not ours to reset
    }
  }
  return statusSumMiB(app, 'VmRSS');
}

export function residentPeaksMiB(app: RunningApp): number {
  return statusSumMiB(app, 'VmHWM');
}
