// Recognises shell lines that only read, so the views can group them as quiet rows. This is a
// display aid only: it must never decide whether a command may run without asking.

export interface ShellWord {
  readonly kind: "word";
  /** The word with quotes and escapes resolved. */
  readonly text: string;
  readonly start: number;
  readonly end: number;
  readonly quoted: boolean;
  readonly substitution: boolean;
  /** An operator follows with no blank between, as in "2>". */
  readonly touchesOperator: boolean;
}

export interface ShellOperator {
  readonly kind: "operator";
  readonly text: string;
  readonly start: number;
  readonly end: number;
}

export interface HereDocBody {
  readonly kind: "heredoc";
  readonly text: string;
  readonly start: number;
  readonly end: number;
}

export type ShellToken = ShellWord | ShellOperator | HereDocBody;

// Longest first, so "&>>" wins over "&>" and "&".
const OPERATORS = [
  "&>>", "<<<", "<<-", "&&", "||", ";;", "|&", "&>", ">>", ">&", ">|", "<<", "<&", "<(", ">(",
  ";", "|", "&", ">", "<", "(", ")", "\n",
] as const;
const BLANKS = new Set([" ", "\t", "\r"]);

const OPERATOR_STARTS = new Set(OPERATORS.map((operator) => operator[0]));

function operatorAt(text: string, index: number): string | undefined {
  if (!OPERATOR_STARTS.has(text[index])) return undefined;
  for (const operator of OPERATORS) {
    if (text.startsWith(operator, index)) return operator;
  }
  return undefined;
}

/** Index just past the ")" closing a "$(" whose body starts at `index`, honouring quotes and nesting. */
function skipSubstitution(text: string, index: number): number {
  let depth = 1;
  let i = index;
  while (i < text.length) {
    const char = text[i];
    if (char === "\\") i += 2;
    else if (char === "'") {
      const close = text.indexOf("'", i + 1);
      i = close < 0 ? text.length : close + 1;
    } else if (char === '"') i = skipDoubleQuoted(text, i + 1).end;
    else if (char === "`") {
      const close = text.indexOf("`", i + 1);
      i = close < 0 ? text.length : close + 1;
    } else if (char === "(") {
      depth += 1;
      i += 1;
    } else if (char === ")") {
      depth -= 1;
      i += 1;
      if (depth === 0) return i;
    } else i += 1;
  }
  return text.length;
}

/** Reads a double-quoted run starting after the opening quote. */
function skipDoubleQuoted(text: string, index: number): { end: number; value: string; substitution: boolean } {
  const parts: string[] = [];
  let substitution = false;
  let i = index;
  let runStart = i;
  while (i < text.length && text[i] !== '"') {
    const char = text[i];
    if (char === "\\" && i + 1 < text.length) {
      parts.push(text.slice(runStart, i), text[i + 1] === "\n" ? "" : (text[i + 1] as string));
      i += 2;
      runStart = i;
    } else if (char === "$" && text[i + 1] === "(") {
      substitution = true;
      i = skipSubstitution(text, i + 2);
    } else if (char === "`") {
      substitution = true;
      const close = text.indexOf("`", i + 1);
      i = close < 0 ? text.length : close + 1;
    } else i += 1;
  }
  parts.push(text.slice(runStart, Math.min(i, text.length)));
  return { end: Math.min(i + 1, text.length), value: parts.join(""), substitution };
}

interface PendingHereDoc {
  readonly stripTabs: boolean;
  delimiter?: string;
}

export function tokenize(command: string): ShellToken[] {
  const text = command;
  const tokens: ShellToken[] = [];
  const pendingHereDocs: PendingHereDoc[] = [];
  let awaitingDelimiter: PendingHereDoc | undefined;
  let i = 0;

  const readBodies = (from: number): number => {
    let position = from;
    for (const hereDoc of pendingHereDocs) {
      const delimiter = hereDoc.delimiter ?? "";
      const bodyStart = position;
      let bodyEnd = text.length;
      let next = text.length;
      while (position < text.length) {
        const lineEnd = text.indexOf("\n", position);
        const end = lineEnd < 0 ? text.length : lineEnd;
        const line = text.slice(position, end);
        if ((hereDoc.stripTabs ? line.replace(/^\t+/, "") : line) === delimiter) {
          bodyEnd = position;
          next = lineEnd < 0 ? text.length : lineEnd + 1;
          break;
        }
        position = lineEnd < 0 ? text.length : lineEnd + 1;
      }
      if (bodyEnd === text.length) next = text.length;
      tokens.push({ kind: "heredoc", text: text.slice(bodyStart, bodyEnd), start: bodyStart, end: bodyEnd });
      position = next;
    }
    pendingHereDocs.length = 0;
    return position;
  };

  while (i < text.length) {
    const char = text[i] as string;
    if (BLANKS.has(char)) {
      i += 1;
      continue;
    }
    if (char === "\\" && text[i + 1] === "\n") {
      i += 2;
      continue;
    }
    if (char === "#") {
      const lineEnd = text.indexOf("\n", i);
      i = lineEnd < 0 ? text.length : lineEnd;
      continue;
    }
    const operator = operatorAt(text, i);
    if (operator !== undefined) {
      tokens.push({ kind: "operator", text: operator, start: i, end: i + operator.length });
      i += operator.length;
      if (operator === "<<" || operator === "<<-") {
        awaitingDelimiter = { stripTabs: operator === "<<-" };
        pendingHereDocs.push(awaitingDelimiter);
      } else if (operator === "\n" && pendingHereDocs.length > 0) {
        i = readBodies(i);
      }
      continue;
    }

    // A word: runs until a blank or an operator outside quotes.
    const start = i;
    const parts: string[] = [];
    let quoted = false;
    let substitution = false;
    while (i < text.length) {
      const current = text[i] as string;
      if (BLANKS.has(current) || operatorAt(text, i) !== undefined) break;
      if (current === "\\") {
        if (text[i + 1] !== "\n" && i + 1 < text.length) parts.push(text[i + 1] as string);
        quoted = true;
        i += 2;
      } else if (current === "'") {
        const close = text.indexOf("'", i + 1);
        const end = close < 0 ? text.length : close;
        parts.push(text.slice(i + 1, end));
        quoted = true;
        i = end + 1;
      } else if (current === '"') {
        const read = skipDoubleQuoted(text, i + 1);
        parts.push(read.value);
        quoted = true;
        substitution ||= read.substitution;
        i = read.end;
      } else if (current === "$" && text[i + 1] === "(") {
        substitution = true;
        const end = skipSubstitution(text, i + 2);
        parts.push(text.slice(i, end));
        i = end;
      } else if (current === "`") {
        substitution = true;
        const close = text.indexOf("`", i + 1);
        const end = close < 0 ? text.length : close + 1;
        parts.push(text.slice(i, end));
        i = end;
      } else {
        parts.push(current);
        i += 1;
      }
    }
    const end = Math.min(i, text.length);
    const touchesOperator = end < text.length && operatorAt(text, end) !== undefined;
    const word: ShellWord = { kind: "word", text: parts.join(""), start, end, quoted, substitution, touchesOperator };
    tokens.push(word);
    if (awaitingDelimiter) {
      awaitingDelimiter.delimiter = word.text;
      awaitingDelimiter = undefined;
    }
  }
  return tokens;
}

const SHELL_WORD = /^(?:\/bin\/|\/usr\/bin\/)?(?:sh|bash|zsh)$/;
const COMMAND_FLAG = /^-[A-Za-z]*c$/;

/** A line of exactly `bash -lc '<inner>'` is read as its inner command, one level deep. */
export function unwrapShell(command: string): string {
  const line = command.replace(/\r\n/g, "\n");
  const tokens = tokenize(line);
  if (tokens.length !== 3 || tokens.some((token) => token.kind !== "word")) return line;
  const [shell, flag, inner] = tokens as [ShellWord, ShellWord, ShellWord];
  if (shell.quoted || !SHELL_WORD.test(shell.text) || !COMMAND_FLAG.test(flag.text) || inner.substitution) return line;
  return inner.text;
}

const REFUSED_OPERATORS = new Set(["(", ")", "<(", ">(", "&", "<<", "<<-", "<<<", ";;"]);
const SEPARATORS = new Set([";", "&&", "||", "\n", "|", "|&"]);
const TO_DEV_NULL_ONLY = new Set([">", ">>", ">|", "&>", "&>>"]);
const TO_DESCRIPTOR_ONLY = new Set([">&", "<&"]);
const REDIRECTIONS = new Set([...TO_DEV_NULL_ONLY, ...TO_DESCRIPTOR_ONLY, "<"]);
const ASSIGNMENT = /^[A-Za-z_][A-Za-z0-9_]*=/;

const ALWAYS_READ_ONLY = new Set([
  "cat", "cd", "echo", "head", "ls", "pwd", "tail", "wc", "grep", "egrep", "fgrep", "cut", "tr", "nl",
]);
const FIND_WRITERS = new Set(["-delete", "-exec", "-execdir", "-ok", "-okdir", "-fprint", "-fprint0", "-fprintf", "-fls"]);
const GIT_READ_SUBCOMMANDS = new Set(["status", "log", "diff", "show"]);
const XARGS_VALUE_OPTIONS = new Set(["-n", "-I", "-L", "-P", "-s", "-d", "-E", "-a"]);
const UNIQ_VALUE_OPTIONS = new Set(["-f", "-s", "-w"]);

function isShortFlagGroup(word: string, letter: string): boolean {
  return word.length > 1 && word.startsWith("-") && !word.startsWith("--") && word.includes(letter);
}

function gitReadsOnly(args: readonly string[]): boolean {
  let index = 0;
  while (index < args.length) {
    const word = args[index] as string;
    if (word === "-C") index += 2;
    else if (word === "--no-pager" || word === "-P" || word.startsWith("--git-dir=") || word.startsWith("--work-tree=")) index += 1;
    else if (word.startsWith("-")) return false;
    else break;
  }
  if (!GIT_READ_SUBCOMMANDS.has(args[index] ?? "")) return false;
  return args
    .slice(index + 1)
    .every((word) => word !== "-o" && !word.startsWith("--output") && word !== "--ext-diff" && !word.startsWith("--exec"));
}

/** Skips the characters of a delimited part (an address regex, an s or y pattern), escapes included. */
function skipDelimited(script: string, index: number, delimiter: string): number {
  let i = index;
  while (i < script.length && script[i] !== delimiter) {
    if (script[i] === "\\") i += 1;
    if (script[i] === "\n") return i;
    i += 1;
  }
  return i + 1;
}

const SED_ADDRESS_CHARS = /[0-9$,~+!\s]/;

/** Whether a sed script writes files or runs commands: an s///w or s///e, or a w, W or e command. */
export function sedScriptWrites(script: string): boolean {
  let i = 0;
  while (i < script.length) {
    // Address part.
    while (i < script.length) {
      const char = script[i] as string;
      if (SED_ADDRESS_CHARS.test(char) || char === ";" || char === "{" || char === "}") i += 1;
      else if (char === "/") i = skipDelimited(script, i + 1, "/");
      else if (char === "\\" && i + 1 < script.length) i = skipDelimited(script, i + 2, script[i + 1] as string);
      else if ((char === "I" || char === "M") && i > 0 && /[/\\]/.test(script[i - 1] ?? "")) i += 1;
      else break;
    }
    if (i >= script.length) return false;
    const command = script[i] as string;
    i += 1;
    if (command === "w" || command === "W" || command === "e") return true;
    if (command === "s" || command === "y") {
      const delimiter = script[i];
      if (delimiter === undefined || delimiter === "\n") return false;
      i = skipDelimited(script, i + 1, delimiter);
      i = skipDelimited(script, i, delimiter);
      if (command === "s") {
        while (i < script.length && !/[;\n}]/.test(script[i] as string)) {
          if (script[i] === "w" || script[i] === "e") return true;
          i += 1;
        }
      }
      continue;
    }
    // Commands whose argument runs to the end of the line (text, labels, file names to read).
    if (/[aicrRbtTv:#qQlL]/.test(command)) {
      const lineEnd = script.indexOf("\n", i);
      const semicolon = /[aic]/.test(command) ? -1 : script.indexOf(";", i);
      const ends = [lineEnd, semicolon].filter((index) => index >= 0);
      i = ends.length > 0 ? Math.min(...ends) + 1 : script.length;
    }
  }
  return false;
}

function sedReadsOnly(args: readonly string[]): boolean {
  let quiet = false;
  const scripts: string[] = [];
  const operands: string[] = [];
  for (let index = 0; index < args.length; index += 1) {
    const word = args[index] as string;
    if (word === "--quiet" || word === "--silent") quiet = true;
    else if (word.startsWith("--in-place") || word.startsWith("--file")) return false;
    else if (word === "--expression") {
      scripts.push(args[index + 1] ?? "");
      index += 1;
    } else if (word.startsWith("--expression=")) scripts.push(word.slice("--expression=".length));
    else if (word.startsWith("--")) continue;
    else if (word.length > 1 && word.startsWith("-")) {
      if (word.includes("i") || word.includes("f")) return false;
      if (word.includes("n")) quiet = true;
      const at = word.indexOf("e");
      if (at >= 0) {
        const attached = word.slice(at + 1);
        if (attached !== "") scripts.push(attached);
        else {
          scripts.push(args[index + 1] ?? "");
          index += 1;
        }
      }
    } else operands.push(word);
  }
  if (!quiet) return false;
  if (scripts.length === 0 && operands.length > 0) scripts.push(operands[0] as string);
  return !scripts.some(sedScriptWrites);
}

function uniqReadsOnly(args: readonly string[]): boolean {
  let operands = 0;
  for (let index = 0; index < args.length; index += 1) {
    const word = args[index] as string;
    if (UNIQ_VALUE_OPTIONS.has(word)) index += 1;
    else if (word === "-" || !word.startsWith("-")) operands += 1;
  }
  return operands <= 1;
}

function xargsReadsOnly(args: readonly string[]): boolean {
  let index = 0;
  while (index < args.length) {
    const word = args[index] as string;
    if (word === "--") {
      index += 1;
      break;
    }
    if (!word.startsWith("-")) break;
    index += XARGS_VALUE_OPTIONS.has(word) ? 2 : 1;
  }
  return simpleCommandReadsOnly(args.slice(index));
}

const COMMAND_RULES: Readonly<Record<string, (args: readonly string[]) => boolean>> = {
  rg: (args) => !args.some((word) => word === "--pre" || word.startsWith("--pre=")),
  tree: (args) => !args.some((word) => isShortFlagGroup(word, "o")),
  find: (args) => !args.some((word) => FIND_WRITERS.has(word)),
  sort: (args) =>
    !args.some((word) => isShortFlagGroup(word, "o") || word.startsWith("--output") || word.startsWith("--compress-program")),
  uniq: uniqReadsOnly,
  git: gitReadsOnly,
  sed: sedReadsOnly,
  xargs: xargsReadsOnly,
};

function simpleCommandReadsOnly(words: readonly string[]): boolean {
  const [name, ...args] = words;
  if (name === undefined) return true;
  if (ALWAYS_READ_ONLY.has(name)) return true;
  const rule = COMMAND_RULES[name];
  return rule !== undefined && rule(args);
}

export function isReadOnlyCommand(command: string): boolean {
  const tokens = tokenize(unwrapShell(command));
  if (!tokens.some((token) => token.kind === "word")) return false;
  let words: string[] = [];
  const commands: string[][] = [words];
  for (let index = 0; index < tokens.length; index += 1) {
    const token = tokens[index] as ShellToken;
    if (token.kind === "heredoc") return false;
    if (token.kind === "word") {
      if (token.substitution) return false;
      const next = tokens[index + 1];
      const isDescriptor =
        token.touchesOperator && !token.quoted && /^\d+$/.test(token.text) && next?.kind === "operator" && REDIRECTIONS.has(next.text);
      if (isDescriptor) continue;
      if (words.length === 0 && !token.quoted && ASSIGNMENT.test(token.text)) return false;
      words.push(token.text);
      continue;
    }
    if (REFUSED_OPERATORS.has(token.text)) return false;
    if (SEPARATORS.has(token.text)) {
      words = [];
      commands.push(words);
      continue;
    }
    const target = tokens[index + 1];
    if (target?.kind !== "word" || target.substitution) return false;
    if (TO_DEV_NULL_ONLY.has(token.text) && target.text !== "/dev/null") return false;
    if (TO_DESCRIPTOR_ONLY.has(token.text) && !/^(?:\d+|-)$/.test(target.text)) return false;
    index += 1;
  }
  return commands.every(simpleCommandReadsOnly);
}

const COMPOUND_OPENERS = new Set(["if", "for", "while", "until", "case", "select", "{"]);
const COMPOUND_CLOSERS = new Set(["fi", "done", "esac", "}"]);
const KEEP_COMMAND_POSITION = new Set(["then", "do", "else", "elif", "in"]);
const SPLITTERS = new Set([";", "&&", "||", "\n", "&"]);

/** The command texts of a line, split where one command ends and the next begins. */
export function splitCommands(command: string): string[] {
  const line = unwrapShell(command);
  const tokens = tokenize(line);
  const pieces: string[] = [];
  const nesting: string[] = [];
  let pieceStart: number | undefined;
  let pieceEnd = 0;
  let atCommandStart = true;
  const finish = () => {
    if (pieceStart !== undefined) {
      const piece = line.slice(pieceStart, pieceEnd).trim();
      if (piece !== "") pieces.push(piece);
    }
    pieceStart = undefined;
  };
  for (const token of tokens) {
    if (token.kind === "heredoc") continue;
    const top = nesting[nesting.length - 1];
    if (token.kind === "operator") {
      if (token.text === "(" || token.text === "<(" || token.text === ">(") {
        if (top !== "case") nesting.push("(");
      } else if (token.text === ")") {
        if (top === "(") nesting.pop();
      } else if (SPLITTERS.has(token.text) && nesting.length === 0) {
        finish();
        atCommandStart = true;
        continue;
      }
      pieceStart ??= token.start;
      pieceEnd = token.end;
      atCommandStart = token.text !== ")" && token.text !== "<" && token.text !== ">";
      continue;
    }
    pieceStart ??= token.start;
    pieceEnd = token.end;
    if (atCommandStart && !token.quoted && COMPOUND_OPENERS.has(token.text)) nesting.push(token.text);
    else if (atCommandStart && !token.quoted && COMPOUND_CLOSERS.has(token.text) && top !== undefined && top !== "(") nesting.pop();
    atCommandStart = !token.quoted && (KEEP_COMMAND_POSITION.has(token.text) || COMPOUND_OPENERS.has(token.text)) && atCommandStart;
  }
  finish();
  return pieces;
}

export function firstCommand(command: string): { readonly first: string; readonly more: number } {
  const pieces = splitCommands(command);
  return { first: (pieces[0] ?? "").replace(/\s+/g, " "), more: Math.max(0, pieces.length - 1) };
}

export function moreCommandsText(count: number): string {
  if (count <= 0) return "";
  return count === 1 ? "and 1 more command" : `and ${count} more commands`;
}
