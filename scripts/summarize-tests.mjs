// Sums the results of the test layers: every one, or those whose result files follow the
// folder (node summarize-tests.mjs DIR [page.json ...]). Prints the skipped tests by name,
// then the skipped counts per layer, and last one line: "N passed, M failed".
// A layer whose result file is missing counts as one failure.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const [dir, ...only] = process.argv.slice(2);

// JUnit XML as ctest writes it; a skipped case has status="notrun" or "disabled".
function junit(file) {
  const xml = readFileSync(file, 'utf8');
  const suite = xml.match(/<testsuite\b[^>]*>/);
  if (!suite) throw new Error(`no testsuite in ${file}`);
  const attr = (name) => Number(suite[0].match(new RegExp(`\\b${name}="(\\d+)"`))?.[1] ?? 0);
  const bad = attr('failures') + attr('errors');
  const skipped = [...xml.matchAll(/<testcase\b[^>]*\bname="([^"]*)"[^>]*\bstatus="(?:notrun|disabled)"/g)].map((m) => m[1]);
  return { passed: attr('tests') - bad - Math.max(skipped.length, attr('skipped') + attr('disabled')), failed: bad, skipped };
}

function vitest(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  // A file that failed to load adds no test case: count it as a failure.
  const broken = r.testResults.filter((f) => f.status === 'failed' && f.assertionResults.length === 0).length;
  const skipped = r.testResults.flatMap((f) =>
    f.assertionResults
      .filter((t) => ['skipped', 'pending', 'todo'].includes(t.status))
      .map((t) => `${relative(process.cwd(), f.name)} > ${t.fullName}`),
  );
  return { passed: r.numPassedTests, failed: r.numFailedTests + broken, skipped };
}

const layers = [
  ['host', 'host.xml', junit],
  ['host-asan', 'host-asan.xml', junit],
  ['fuzz', 'fuzz.xml', junit],
  ['page', 'page.json', vitest],
  ['e2e', 'e2e.json', vitest],
  ['package', 'package.json', vitest],
].filter(([, name]) => only.length === 0 || only.includes(name));
let passed = 0;
let failed = 0;
const lines = [];
const counts = [];
for (const [layer, name, read] of layers) {
  const file = join(dir, name);
  if (!existsSync(file)) {
    console.error(`missing results: ${name}`);
    failed += 1;
    counts.push(`${layer} ?`);
    continue;
  }
  const r = read(file);
  passed += r.passed;
  failed += r.failed;
  for (const test of r.skipped) lines.push(`skipped (${layer}): ${test}`);
  counts.push(`${layer} ${r.skipped.length}`);
}
const skippedTotal = lines.length;
lines.push(`${skippedTotal} skipped (${counts.join(', ')})`);
lines.push(`${passed} passed, ${failed} failed`);
writeFileSync(join(dir, 'summary.txt'), lines.join('\n') + '\n');
console.log(lines.join('\n'));
process.exit(failed === 0 ? 0 : 1);
