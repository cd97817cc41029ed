// Highlighting by line for code that streams in: each finished line is tokenised once, starting
// from the grammar state the line before it ended in. A change of language or of any finished
// line starts over; the line still being written is left plain.

export interface TokenizedLine<Token, State> {
  readonly tokens: Token[];
  readonly state: State | undefined;
}

export type LineTokenizer<Token, State> = (line: string, state: State | undefined) => TokenizedLine<Token, State>;

interface CachedLine<Token, State> extends TokenizedLine<Token, State> {
  readonly text: string;
}

export class LineHighlight<Token, State> {
  private language = "";
  private cached: CachedLine<Token, State>[] = [];

  constructor(private readonly tokenize: (language: string) => LineTokenizer<Token, State>) {}

  /** Whether `code` only adds to what was tokenised, so updating it re-tokenises nothing. */
  continues(code: string, language: string): boolean {
    if (language !== this.language || this.cached.length === 0) return false;
    const lines = code.split("\n", this.cached.length);
    return this.cached.every((line, index) => lines[index] === line.text);
  }

  /** The tokens of each line, `undefined` for a line not tokenised (the one still streaming). */
  update(code: string, language: string, streaming: boolean): (Token[] | undefined)[] {
    const lines = code.split("\n");
    const finished = streaming ? lines.length - 1 : lines.length;
    if (language !== this.language || this.cached.some((line, index) => index < finished && line.text !== lines[index])) {
      this.language = language;
      this.cached = [];
    }
    // Lines past the finished ones (a shortened text) are dropped.
    if (this.cached.length > finished) this.cached.length = finished;
    const tokenizer = this.cached.length < finished ? this.tokenize(language) : null;
    for (let index = this.cached.length; index < finished; index += 1) {
      const text = lines[index]!;
      const line = tokenizer!(text, this.cached[index - 1]?.state);
      this.cached.push({ text, tokens: line.tokens, state: line.state });
    }
    return lines.map((_, index) => this.cached[index]?.tokens);
  }
}
