// Sums the results of every test layer into one line: "N passed, M failed".
// A layer whose result file is missing counts as one failure.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;

function junit(file) {
  const xml = readFileSync(file, 'utf8');
  const suite = xml.match(/<testsuite\b[^>]*>/);
  if (!suite) throw new Error(`no testsuite in ${file}`);
  const attr = (name) => Number(suite[0].match(new RegExp(`\\b${name}="(\\d+)"`))?.[1] ?? 0);
  const total = attr('tests');
  const bad = attr('failures') + attr('errors');
  return { passed: total - bad - attr('skipped'), failed: bad };
}

function vitest(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  // A file that failed to load adds no test case: count it as a failure.
  const broken = r.testResults.filter((f) => f.status === 'failed' && f.assertionResults.length === 0).length;
  return { passed: r.numPassedTests, failed: r.numFailedTests + broken };
}

for (const [name, read] of [['host.xml', junit], ['fuzz.xml', junit], ['page.json', vitest], ['e2e.json', vitest]]) {
  const file = join(dir, name);
  if (!existsSync(file)) {
    console.error(`missing results: ${name}`);
    failed += 1;
    continue;
  }
  const r = read(file);
  passed += r.passed;
  failed += r.failed;
}
const summary = `${passed} passed, ${failed} failed`;
writeFileSync(join(dir, 'summary.txt'), summary + '\n');
console.log(summary);
process.exit(failed === 0 ? 0 : 1);
