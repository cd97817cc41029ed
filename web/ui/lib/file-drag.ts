/** Counts nested drag enters and leaves of file drags over one area; the area is "over" while the count is above 0. */
export class FileDragCounter {
  private depth = 0;

  static carriesFiles(types: readonly string[] | DOMStringList | null | undefined): boolean {
    if (!types) return false;
    return Array.from(types as ArrayLike<string>).includes("Files");
  }

  /** Returns whether the area is now being dragged over. */
  enter(types: readonly string[] | DOMStringList | null | undefined): boolean {
    if (FileDragCounter.carriesFiles(types)) this.depth += 1;
    return this.over;
  }

  leave(types: readonly string[] | DOMStringList | null | undefined): boolean {
    if (FileDragCounter.carriesFiles(types)) this.depth = Math.max(0, this.depth - 1);
    return this.over;
  }

  /** A drop or a cancelled drag ends it whatever the count. */
  reset(): boolean {
    this.depth = 0;
    return false;
  }

  get over(): boolean {
    return this.depth > 0;
  }
}
