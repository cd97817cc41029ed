// Names of the people attached to a session, and the typing line beneath the composer.

export interface Participant {
  readonly userId?: string;
  readonly email?: string;
  readonly attachSessionId?: string;
  readonly canDrive?: boolean;
}

export interface DirectoryEntry {
  readonly firstName?: string;
  readonly lastName?: string;
  readonly email?: string;
  readonly avatarUrl?: string;
}

export type ParticipantDirectory = ReadonlyMap<string, DirectoryEntry>;

export interface ParticipantIdentity {
  readonly name: string;
  readonly title: string;
  readonly avatarUrl: string;
  readonly seed: string;
}

function entryOf(participant: Participant, directory: ParticipantDirectory): DirectoryEntry | undefined {
  return participant.userId ? directory.get(participant.userId) : undefined;
}

function emailOf(participant: Participant, directory: ParticipantDirectory): string {
  return (entryOf(participant, directory)?.email ?? "").trim() || (participant.email ?? "").trim();
}

function directoryName(participant: Participant, directory: ParticipantDirectory): string {
  const entry = entryOf(participant, directory);
  return [entry?.firstName, entry?.lastName]
    .map((part) => (part ?? "").trim())
    .filter((part) => part !== "")
    .join(" ");
}

export function participantName(participant: Participant, directory: ParticipantDirectory): string {
  const fullName = directoryName(participant, directory);
  if (fullName !== "") return fullName;
  const local = emailOf(participant, directory).split("@")[0] ?? "";
  if (local !== "") return local.charAt(0).toUpperCase() + local.slice(1);
  return "A teammate";
}

export function participantTitle(participant: Participant, directory: ParticipantDirectory): string {
  const name = directoryName(participant, directory);
  const email = emailOf(participant, directory);
  if (name !== "" && email !== "") return `${name} · ${email}`;
  if (name !== "" || email !== "") return name || email;
  return participant.userId?.trim() || "Unknown user";
}

export function participantIdentity(participant: Participant, directory: ParticipantDirectory): ParticipantIdentity {
  return {
    name: participantName(participant, directory),
    title: participantTitle(participant, directory),
    avatarUrl: entryOf(participant, directory)?.avatarUrl ?? "",
    seed: participant.userId?.trim() || emailOf(participant, directory) || "unknown",
  };
}

/** Everyone but me, one entry per person; a person can drive when any of their attachments can. */
export function distinctParticipants<T extends Participant>(presence: readonly T[], me: string | undefined): T[] {
  const byKey = new Map<string, T>();
  for (const entry of presence) {
    if (me !== undefined && me !== "" && entry.userId === me) continue;
    const key = entry.userId ? entry.userId : `attach:${entry.attachSessionId ?? ""}`;
    const known = byKey.get(key);
    if (!known) byKey.set(key, entry);
    else if (entry.canDrive === true && known.canDrive !== true) byKey.set(key, { ...known, canDrive: true });
  }
  return [...byKey.values()];
}

export function typingText(typists: readonly Participant[], directory: ParticipantDirectory): string | undefined {
  const [first, second] = typists;
  if (!first) return undefined;
  if (!second) return `${participantName(first, directory)} is typing`;
  if (typists.length === 2) return `${participantName(first, directory)} and ${participantName(second, directory)} are typing`;
  return `${typists.length} people are typing`;
}

export function typingAnnouncement(typists: readonly Participant[], directory: ParticipantDirectory): string | undefined {
  const text = typingText(typists, directory);
  return text === undefined ? undefined : `${text}…`;
}
