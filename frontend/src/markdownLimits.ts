// Bounds on drawing a pull request's body as markdown. Anyone who can edit a
// merged pull request writes these bodies, and some shapes of text make the
// work grow much faster than the text: the markdown parser's time grows with
// the square of the delimiter runs in one paragraph (emphasis, strikethrough,
// link brackets) and with the depth of nested quotes and lists, and the steps
// after it walk the tree recursively. A body past these bounds is drawn as
// its plain text; every body within them is drawn as markdown, unchanged.

/** GitHub keeps a pull request's body to this many characters. */
export const MAX_BODY_CHARS = 65_536;

/**
 * The deepest nesting drawn as markdown: levels of the markdown tree, and of
 * the HTML tree once the body's raw HTML is merged in. Ordinary bodies stay
 * far below it (ten nested list levels are about 25).
 */
export const MAX_NESTING = 64;

/**
 * Quote and list markers allowed in one body. Each costs the parser far more
 * than a character (opening and closing containers); ordinary bodies hold a
 * few hundred.
 */
export const MAX_CONTAINER_MARKERS = 4_000;

/**
 * The parser's inline work allowed for one body: the sum, over its
 * paragraphs, of the square of their delimiter runs. The worst shape within
 * it (some 1,400 runs of nested emphasis in one paragraph) parses in a few
 * tenths of a second; ordinary paragraphs hold a few dozen runs.
 */
export const MAX_INLINE_WORK = 2_000_000;

function isBlank(code: number): boolean {
  return code === 0x20 || code === 0x09;
}

function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

/** True when `text` holds more than `limit` Unicode scalar values. */
function longerThan(text: string, limit: number): boolean {
  if (text.length <= limit) return false;
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    // The second half of a surrogate pair belongs to the first.
    if (code >= 0xdc00 && code <= 0xdfff && i > 0) {
      const previous = text.charCodeAt(i - 1);
      if (previous >= 0xd800 && previous <= 0xdbff) continue;
    }
    if (++count > limit) return true;
  }
  return false;
}

/**
 * How deep in the markdown tree the line from `start` to `end` lies, as far
 * as its start shows: one level per quote marker, two per list marker (the
 * list and its item), and one per two columns of indentation beyond each
 * marker's own blank (a list item's content is indented two columns or
 * more). Every quote or list item that the line opens or continues needs
 * such a marker or such indentation, so this bounds the containers the
 * parser has open. Also the number of markers, and where the line's inline
 * content begins.
 */
function lineNesting(
  text: string,
  start: number,
  end: number,
): { markers: number; nesting: number; content: number } {
  let markers = 0;
  let levels = 0;
  let columns = 0;
  let i = start;
  const blankAt = (at: number) => at >= end || isBlank(text.charCodeAt(at));
  for (;;) {
    let run = 0;
    while (i < end && isBlank(text.charCodeAt(i))) {
      run += text.charCodeAt(i) === 0x09 ? 4 : 1;
      i++;
    }
    columns += markers > 0 ? Math.max(0, run - 1) : run;
    if (i >= end) break;
    const code = text.charCodeAt(i);
    if (code === 0x3e /* > */) {
      markers++;
      levels++;
      i++;
      continue;
    }
    if ((code === 0x2d /* - */ || code === 0x2b /* + */ || code === 0x2a /* * */) && blankAt(i + 1)) {
      markers++;
      levels += 2;
      i++;
      continue;
    }
    if (isDigit(code)) {
      let j = i;
      while (j < end && j - i < 9 && isDigit(text.charCodeAt(j))) j++;
      const mark = text.charCodeAt(j);
      if (j < end && (mark === 0x2e /* . */ || mark === 0x29 /* ) */) && blankAt(j + 1)) {
        markers++;
        levels += 2;
        i = j + 1;
        continue;
      }
    }
    break;
  }
  return { markers, nesting: levels + Math.floor(columns / 2), content: i };
}

/** Emphasis, strikethrough and link-bracket delimiter runs from `start` to `end`. */
function delimiterRuns(text: string, start: number, end: number): number {
  let runs = 0;
  let previous = -1;
  for (let i = start; i < end; i++) {
    const code = text.charCodeAt(i);
    if (code === 0x5b /* [ */ || code === 0x5d /* ] */) runs++;
    else if ((code === 0x2a /* * */ || code === 0x5f /* _ */ || code === 0x7e /* ~ */) && code !== previous) runs++;
    previous = code;
  }
  return runs;
}

/**
 * Whether the body can be drawn as markdown within bounded time: not longer
 * than a pull request's body can be, no line nested deeper than
 * `MAX_NESTING`, no more than `MAX_CONTAINER_MARKERS` quote and list
 * markers, and its inline work within `MAX_INLINE_WORK`. Linear in the
 * text. It may count a delimiter or marker that the parser would not (in
 * code, say), never the other way round: a paragraph cannot span a blank
 * line, and each level of nesting needs a marker or two columns on the line.
 */
export function markdownFitsBudget(text: string): boolean {
  if (longerThan(text, MAX_BODY_CHARS)) return false;
  let work = 0;
  let paragraphRuns = 0;
  let allMarkers = 0;
  let start = 0;
  while (start <= text.length) {
    // Lines end at a line feed, a carriage return, or both, as for the parser.
    let lineEnd = start;
    while (lineEnd < text.length && text.charCodeAt(lineEnd) !== 0x0a && text.charCodeAt(lineEnd) !== 0x0d) lineEnd++;
    const end = text.charCodeAt(lineEnd) === 0x0d && text.charCodeAt(lineEnd + 1) === 0x0a ? lineEnd + 1 : lineEnd;
    const { markers, nesting, content } = lineNesting(text, start, lineEnd);
    if (content >= lineEnd && markers === 0) {
      // A blank line ends the paragraph.
      work += paragraphRuns * paragraphRuns;
      paragraphRuns = 0;
    } else {
      allMarkers += markers;
      if (nesting > MAX_NESTING || allMarkers > MAX_CONTAINER_MARKERS) return false;
      paragraphRuns += delimiterRuns(text, content, lineEnd);
    }
    if (work + paragraphRuns * paragraphRuns > MAX_INLINE_WORK) return false;
    start = end + 1;
  }
  return true;
}

interface TreeNode {
  children?: TreeNode[];
}

/** Whether any node of the tree lies more than `limit` levels below its root; no recursion. */
export function nestedDeeperThan(tree: TreeNode, limit: number): boolean {
  const nodes: TreeNode[] = [tree];
  const depths: number[] = [0];
  while (nodes.length > 0) {
    const node = nodes.pop()!;
    const depth = depths.pop()!;
    if (depth > limit) return true;
    for (const child of node.children ?? []) {
      nodes.push(child);
      depths.push(depth + 1);
    }
  }
  return false;
}

interface BodyFile {
  value: unknown;
  data: Record<string, unknown>;
}

const TOO_DEEP = 'newsBodyTooDeep';

function emptyWhenTooDeep(tree: TreeNode, file: BodyFile) {
  if (file.data[TOO_DEEP] === true || nestedDeeperThan(tree, MAX_NESTING)) {
    file.data[TOO_DEEP] = true;
    tree.children = [];
  }
}

// Steps of the pipeline, one for the markdown tree and one for the HTML tree
// once raw HTML is merged in (two functions: the processor takes each plugin
// once). A tree nested deeper than `MAX_NESTING` is emptied before the
// recursive steps that follow can walk it, and the body is marked to be
// drawn as plain text.
export function limitMarkdownNesting() {
  return emptyWhenTooDeep;
}

export function limitHtmlNesting() {
  return emptyWhenTooDeep;
}

/** The class of a body drawn as its plain text. */
export const PLAIN_BODY_CLASS = 'vx-news-plain';

/** The last HTML step: a body marked as too deep becomes its plain text. */
export function plainWhenTooDeep() {
  return (tree: TreeNode, file: BodyFile) => {
    if (file.data[TOO_DEEP] !== true) return;
    const plain = {
      type: 'element',
      tagName: 'div',
      properties: { className: [PLAIN_BODY_CLASS] },
      children: [{ type: 'text', value: String(file.value ?? '') }],
    };
    tree.children = [plain as TreeNode];
  };
}
