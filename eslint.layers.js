// The page's folders in one order: ui/app composes the features (readers, library, settings,
// stats); a feature imports only its own folder and what lies below it (common, the reader-view
// contract, state, the MOBI parser); those import only each other and ui/host. Tests may import
// any layer; ui/testing and the test libraries are for tests alone.
import { dirname, relative, resolve } from 'node:path';

const features = ['readers', 'library', 'settings', 'stats'];
const lower = ['common', 'state', 'mobi'];
const order = 'app → readers, library, settings, stats → common, readers/contract, state, mobi → host';

/** The layer of a repository path under ui/: its rank (higher imports lower) and its folder. */
function layerOf(path) {
  const parts = path.split('/');
  if (parts[0] !== 'ui') return null;
  const folder = parts[1];
  if (folder === 'app' || /^main(\.tsx)?$/.test(folder)) return { rank: 3, folder: 'app' };
  if (folder === 'readers' && /^ui\/readers\/contract(\.ts)?$/.test(path))
    return { rank: 1, folder: 'readers/contract' };
  if (features.includes(folder)) return { rank: 2, folder };
  if (lower.includes(folder)) return { rank: 1, folder };
  if (folder === 'host') return { rank: 0, folder };
  if (folder === 'testing') return { rank: -1, folder };
  return null;
}

const isTest = (path) => /\.test(\.tsx?)?$/.test(path) || path.startsWith('ui/testing/');
const testLibraries = /^(vitest|@testing-library\/)/;

/** Why `from` may not import `to`, or null when it may. */
function refusal(from, to) {
  if (to.folder === 'testing') return 'ui/testing is for tests only';
  if (from.rank === 2 && to.rank === 2 && from.folder !== to.folder) return 'a feature does not import another feature';
  if (to.rank > from.rank) return `imports run ${order}`;
  return null;
}

export const layers = {
  rules: {
    'one-way': {
      meta: {
        type: 'problem',
        docs: { description: 'Imports between the page folders run one way only' },
        schema: [],
        messages: {
          wrongWay: '{{from}} may not import {{to}}: {{why}}',
          noLayer: '{{path}} is in no layer: give its folder one in eslint.layers.js',
        },
      },
      create(context) {
        const file = relative(context.cwd, context.filename).split('\\').join('/');
        const from = layerOf(file);
        if (!from) return { Program: (node) => context.report({ node, messageId: 'noLayer', data: { path: file } }) };
        if (isTest(file)) return {};
        const check = (node, specifier) => {
          if (typeof specifier !== 'string') return;
          if (testLibraries.test(specifier)) {
            context.report({
              node,
              messageId: 'wrongWay',
              data: { from: file, to: specifier, why: 'test libraries are for tests only' },
            });
            return;
          }
          if (!specifier.startsWith('.')) return;
          const target = relative(context.cwd, resolve(dirname(context.filename), specifier))
            .split('\\')
            .join('/');
          const to = layerOf(target) ?? (target.startsWith('ui/') ? null : { rank: 99, folder: target });
          if (!to) {
            context.report({ node, messageId: 'noLayer', data: { path: target } });
            return;
          }
          const why = isTest(target) ? 'test files are for tests only' : refusal(from, to);
          if (why) context.report({ node, messageId: 'wrongWay', data: { from: file, to: target, why } });
        };
        const fromSource = (node) => node.source && check(node.source, node.source.value);
        return {
          ImportDeclaration: fromSource,
          ExportAllDeclaration: fromSource,
          ExportNamedDeclaration: fromSource,
          ImportExpression: (node) => node.source.type === 'Literal' && check(node.source, node.source.value),
          TSImportType: (node) => {
            const literal = node.argument?.literal ?? node.argument;
            if (literal?.type === 'Literal') check(literal, literal.value);
          },
        };
      },
    },
  },
};
