import { describe, expect, it } from 'vitest';
import { rewriteTags } from './tags';

const mark = (text: string) => rewriteTags(text, ['<img'], (tag) => tag.replace('recindex=1', 'src="R"'));

describe('rewriteTags', () => {
  it.each([
    ['a plain tag', '<p>a<img recindex=1>b</p>', '<p>a<img src="R">b</p>'],
    ['tags one after another', '<img recindex=1><img recindex=1>', '<img src="R"><img src="R">'],
    ['a tag after a ">" in a quoted value', '<p title="a>b"><img recindex=1>', '<p title="a>b"><img src="R">'],
    ['a "<" that opens no tag', 'a < b <3 <img recindex=1>', 'a < b <3 <img src="R">'],
    ['the name as written: IMG is not img', '<IMG recindex=1>', '<IMG recindex=1>'],
  ])('rewrites %s', (_name, text, expected) => {
    expect(mark(text)).toBe(expected);
  });

  it.each([
    ['an img inside another start tag', '<iframe <img recindex=1>'],
    ['an img behind a quoted ">" of another tag', '<iframe title="x>" <img recindex=1>'],
    ['an img inside a quoted value', '<embed title="<img recindex=1>">'],
    ['an img in a single-quoted value after spaces', "<object data = '<img recindex=1>'>"],
    ['an img inside an end tag', '</p title="<img recindex=1>">'],
    ['an img inside a comment', '<!-- <img recindex=1> -->'],
    ['an img inside a bogus comment', '<!x <img recindex=1>'],
    ['an img as script text', '<script>"<img recindex=1>"</script>'],
    ['an img as style text, up to an end tag in any case', '<style>a{}<img recindex=1></STYLE >'],
    ['an img as title text', '<title><img recindex=1></title>'],
    ['an img after plaintext', '<plaintext><img recindex=1>'],
    ['an unfinished tag', '<p title="x><img recindex=1>'],
  ])('leaves %s alone', (_name, text) => {
    expect(mark(text)).toBe(text);
  });

  it('goes back to markup after a raw-text element and an empty comment', () => {
    expect(mark('<textarea><img recindex=1></textarea><img recindex=1><!--><img recindex=1>')).toBe(
      '<textarea><img recindex=1></textarea><img src="R"><!--><img src="R">',
    );
  });

  it('stays linear on a long run of unfinished tags', () => {
    const text = '<a '.repeat(100_000);
    expect(mark(text)).toBe(text);
  });
});
