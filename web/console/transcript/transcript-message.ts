// One message of the client transcript, shared by the stored thread and the live transcript.
import type { AttachmentModel } from "../../api/models/page-records.ts";

export type TranscriptAuthor = "user" | "assistant" | "system" | "tool";
export type TranscriptTone = "info" | "warning" | "error";

export interface InlineImage {
  readonly mimeType: string;
  /** Standard base64 of the bytes. */
  readonly data: string;
}

export type ToolImage = InlineImage | { readonly attachment: AttachmentModel };

export interface ToolDiff {
  readonly path: string;
  /** Set only for a rename, when it differs from `path`. */
  readonly previousPath?: string;
  readonly oldText: string;
  readonly newText: string;
  readonly line?: number;
}

export interface TextBlock {
  readonly kind: "text" | "thought";
  readonly text: string;
  readonly messageId?: string;
  readonly startedAt?: string;
  readonly updatedAt?: string;
}

export interface ToolBlock {
  readonly kind: "tool";
  readonly toolCallId: string;
  readonly title: string;
  readonly status: string;
  readonly toolKind?: string;
  readonly input?: Record<string, unknown>;
  readonly output?: string;
  readonly diffs?: readonly ToolDiff[];
  readonly images?: readonly ToolImage[];
  readonly locationCount?: number;
  readonly error?: string;
  readonly meta?: Record<string, unknown>;
  readonly startedAt?: string;
  readonly updatedAt?: string;
  readonly runningAt?: string;
}

export interface PlanEntryRecord {
  readonly content: string;
  readonly priority: string;
  readonly status: string;
}

export interface PlanBlock {
  readonly kind: "plan";
  readonly entries: readonly PlanEntryRecord[];
  readonly proposalId?: string;
}

export interface ImageBlock {
  readonly kind: "image";
  readonly image: ToolImage;
}

export interface ResourceLinkBlock {
  readonly kind: "resource_link";
  readonly uri: string;
  readonly name: string;
  readonly title?: string;
  readonly description?: string;
  readonly mimeType?: string;
  readonly size?: number;
}

export interface ResourceBlock {
  readonly kind: "resource";
  readonly uri: string;
  readonly name?: string;
  readonly title?: string;
  readonly mimeType?: string;
  readonly text?: string;
}

export interface OtherBlock {
  readonly kind: "other";
  readonly label: string;
}

export type TranscriptBlock =
  TextBlock | ToolBlock | PlanBlock | ImageBlock | ResourceLinkBlock | ResourceBlock | OtherBlock;

export type SystemEvent =
  | { readonly kind: "mode_changed"; readonly modeId: string; readonly modeName?: string }
  | { readonly kind: "compacted" | "compaction_failed" | "session_resumed" }
  | {
      readonly kind: "question_answered";
      readonly question: string;
      readonly outcome: "answered" | "expired" | "cancelled";
      readonly answer?: string;
      readonly options?: readonly string[];
    };

export interface TranscriptMessage {
  readonly id: string;
  readonly author: TranscriptAuthor | "unknown";
  readonly blocks: readonly TranscriptBlock[];
  readonly createdAt: string;
  readonly messageId?: string;
  readonly clientMessageId?: string;
  readonly authorUserId?: string;
  readonly authorEmail?: string;
  readonly attachments?: readonly AttachmentModel[];
  readonly replayed?: boolean;
  readonly closed?: boolean;
  /** A prompt sent while the channel was down, shown at once; it stays last until its echo comes. */
  readonly awaitingEcho?: boolean;
  readonly tone?: TranscriptTone;
  readonly event?: SystemEvent;
  readonly partial?: boolean;
  readonly agent?: { readonly harness: string; readonly model: string };
  readonly inherited?: boolean;
  readonly completedAt?: string;
}
