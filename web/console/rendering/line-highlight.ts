// Highlighting by line for code that streams in: each finished line is tokenised once, starting
// from the grammar state the line before it ended in. A change of language or of any finished
// line starts over; the line still being written is left plain. An update that only adds text
// looks at the new text alone (besides one comparison of the old), so streaming stays linear;
// `append`, told what was added, spares even that comparison.

export interface TokenizedLine<Token, State> {
  readonly tokens: Token[];
  readonly state: State | undefined;
}

export type LineTokenizer<Token, State> = (line: string, state: State | undefined) => TokenizedLine<Token, State>;

interface CachedLine<State> {
  /** Where the line ends in the last text seen. */
  readonly end: number;
  readonly state: State | undefined;
}

// A copy of a slice: a slice (and the tokens cut from it) would otherwise keep the whole text it
// came from alive, one whole text per update.
function detached(slice: string): string {
  return ` ${slice}`.slice(1);
}

export class LineHighlight<Token, State> {
  private language = "";
  private cached: CachedLine<State>[] = [];
  private tokens: Token[][] = [];
  /** The last text seen; the cached lines are its first lines. */
  private source = "";
  /** Its text after the last line break. */
  private lastLine = "";

  constructor(private readonly tokenize: (language: string) => LineTokenizer<Token, State>) {}

  private get settledEnd(): number {
    return this.cached.at(-1)?.end ?? 0;
  }

  /** Whether the cached lines are the first lines of `code`. */
  private extends(code: string): boolean {
    const end = this.settledEnd;
    if (this.cached.length === 0) return true;
    if (code.length < end || (code.length > end && code.charCodeAt(end) !== 10)) return false;
    // Equality of slices runs far faster than `startsWith` on long texts.
    return code.slice(0, end) === (end === this.source.length ? this.source : this.source.slice(0, end));
  }

  /** Whether `code` only adds to what was tokenised, so updating it re-tokenises nothing. */
  continues(code: string, language: string): boolean {
    return language === this.language && this.cached.length > 0 && this.extends(code);
  }

  /** Keeps the cached lines that are still finished lines of `code`, or none if one of them changed. */
  private resync(code: string, language: string, streaming: boolean): void {
    const lines = code.split("\n");
    const finished = streaming ? lines.length - 1 : lines.length;
    const keep = Math.min(this.cached.length, finished);
    const changed =
      language !== this.language ||
      this.cached.some((line, index) => index < keep && lines[index] !== this.source.slice(index === 0 ? 0 : this.cached[index - 1]!.end + 1, line.end));
    this.cached.length = this.tokens.length = changed ? 0 : keep;
  }

  /** The tokens of each line, `undefined` for a line not tokenised (the one still streaming). */
  update(code: string, language: string, streaming: boolean): (Token[] | undefined)[] {
    if (language !== this.language || !this.extends(code)) this.resync(code, language, streaming);
    this.language = language;
    // The last cached line is being written again.
    if (streaming && this.cached.length > 0 && code.length === this.settledEnd) {
      this.cached.pop();
      this.tokens.pop();
    }
    const start = this.cached.length === 0 ? 0 : this.settledEnd + 1;
    this.source = code;
    if (start > code.length) return this.tokens.slice();
    return this.tokenizeLines(start === 0 ? code : code.slice(start), start, streaming);
  }

  /**
   * `update` for a text that grew by `added`, for a caller that knows what it appended: only the
   * last line and `added` are read, never the text before them.
   */
  append(added: string, language: string, streaming: boolean): (Token[] | undefined)[] {
    if (language !== this.language) return this.update(this.source + added, language, streaming);
    const base = this.source.length;
    const lastCached = this.cached.length > 0 && this.settledEnd === base;
    if (lastCached && added === "" && !streaming) return this.tokens.slice();
    // A last line tokenised as finished is being written on.
    if (lastCached) {
      this.cached.pop();
      this.tokens.pop();
    }
    this.source += added;
    return this.tokenizeLines(this.lastLine + added, base - this.lastLine.length, streaming);
  }

  /** Tokenises the lines of `text`, which starts at `offset` of the source, after the cached ones. */
  private tokenizeLines(text: string, offset: number, streaming: boolean): (Token[] | undefined)[] {
    let tokenizer: LineTokenizer<Token, State> | null = null;
    let start = 0;
    let open = false;
    while (start <= text.length) {
      const newline = text.indexOf("\n", start);
      const end = newline === -1 ? text.length : newline;
      if (newline === -1 && streaming) {
        open = true;
        break;
      }
      tokenizer ??= this.tokenize(this.language);
      const line = tokenizer(detached(text.slice(start, end)), this.cached.at(-1)?.state);
      this.cached.push({ end: offset + end, state: line.state });
      this.tokens.push(line.tokens);
      if (newline === -1) break;
      start = newline + 1;
    }
    this.lastLine = detached(text.slice(text.lastIndexOf("\n") + 1));
    return open ? [...this.tokens, undefined] : this.tokens.slice();
  }
}
