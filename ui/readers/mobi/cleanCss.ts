// A book's CSS keeps its look but loads nothing except the book's own resources, and reaches no
// element outside the book. Values are checked as the engine serialises them, so escapes and
// case tricks are already undone.

/** The book's own resource object URLs: the only addresses its markup and styles may load. */
export type BookResources = ReadonlySet<string>;

// Functions that load an address without url(), or make one from text.
const loadingFunctions = /(?:^|[^\w-])(?:-webkit-)?(?:image-set|image|cross-fade|src|attr)\(/i;
const urlReference = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)"'\s]*))\s*\)/gi;

// Selectors that reach the element holding the book, or what it slots in.
const outsideSelectors = /:host|::slotted|::part/i;

/** Whether a declared value loads nothing but the book's own resources. */
export function isContainedValue(value: string, resources: BookResources): boolean {
  if (loadingFunctions.test(value)) return false;
  let allowed = true;
  const rest = value.replace(urlReference, (_match, double?: string, single?: string, bare?: string) => {
    const url = (double ?? single ?? bare ?? '').replace(/\\(.)/g, '$1');
    if (!resources.has(url)) allowed = false;
    return '';
  });
  return allowed && !/url\(/i.test(rest);
}

/** Removes every declaration that would load anything else. */
export function cleanDeclarations(style: CSSStyleDeclaration, resources: BookResources): void {
  for (let i = style.length - 1; i >= 0; i--) {
    const name = style.item(i);
    if (!isContainedValue(style.getPropertyValue(name), resources)) style.removeProperty(name);
  }
}

function block(prelude: string, body: string): string {
  return `${prelude} { ${body} }`;
}

function declarations(style: CSSStyleDeclaration, resources: BookResources): string {
  cleanDeclarations(style, resources);
  return style.cssText;
}

// Rule types of the CSSOM (CSSRule.type).
const STYLE = 1;
const MEDIA = 4;
const FONT_FACE = 5;
const KEYFRAMES = 7;
const SUPPORTS = 12;

function cleanRule(rule: CSSRule, resources: BookResources): string | null {
  switch (rule.type) {
    case STYLE: {
      const style = rule as CSSStyleRule;
      if (outsideSelectors.test(style.selectorText)) return null;
      // Nested rules are dropped: only the rule's own declarations are written back.
      const body = declarations(style.style, resources);
      return body ? block(style.selectorText, body) : null;
    }
    case MEDIA: {
      const media = rule as CSSMediaRule;
      return block(`@media ${media.media.mediaText}`, cleanRules(media.cssRules, resources));
    }
    case SUPPORTS: {
      const supports = rule as CSSSupportsRule;
      return block(`@supports ${supports.conditionText}`, cleanRules(supports.cssRules, resources));
    }
    case FONT_FACE: {
      const body = declarations((rule as CSSFontFaceRule).style, resources);
      return body ? block('@font-face', body) : null;
    }
    case KEYFRAMES: {
      const keyframes = rule as CSSKeyframesRule;
      if (!/^[\w-]+$/.test(keyframes.name)) return null;
      const frames = Array.from(keyframes.cssRules, (frame) =>
        block((frame as CSSKeyframeRule).keyText, declarations((frame as CSSKeyframeRule).style, resources)),
      );
      return block(`@keyframes ${keyframes.name}`, frames.join(' '));
    }
    default:
      // @import, @namespace, @property, @layer, @page and the rest: none is the book's to set.
      return null;
  }
}

function cleanRules(rules: CSSRuleList, resources: BookResources): string {
  return Array.from(rules, (rule) => cleanRule(rule, resources))
    .filter((text) => text !== null)
    .join('\n');
}

/**
 * The style sheet `text` as the engine parses it, written back with only the rules and
 * declarations that stay inside the book: no imports, no other addresses, no selector that
 * reaches out of the book's root.
 */
export function cleanStyleSheet(text: string, resources: BookResources): string {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(text);
  return cleanRules(sheet.cssRules, resources);
}
