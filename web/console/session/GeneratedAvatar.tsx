// A person's picture: their avatar image when known, else the identicon of their seed.
import { memo } from "react";

import { Avatar, AvatarImage, cn } from "../../ui/index.ts";
import type { Participant, ParticipantDirectory } from "../transcript/participants.ts";
import { participantIdentity } from "../transcript/participants.ts";
import { cachedIdenticon } from "./generated-avatar.ts";

const VIEW = 8;

export const GeneratedAvatar = memo(function GeneratedAvatar({ seed, className, label }: { seed: string; className?: string; label?: string }) {
  const icon = cachedIdenticon(seed);
  return (
    <svg
      viewBox={`0 0 ${VIEW} ${VIEW}`}
      className={cn("size-full rounded-[inherit]", className)}
      data-identicon={seed}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      <rect width={VIEW} height={VIEW} fill={icon.background} />
      <path d={icon.path} fill={icon.foreground} />
    </svg>
  );
});

export function ParticipantAvatar({
  participant,
  directory,
  size = "xs",
  className,
}: {
  participant: Participant;
  directory: ParticipantDirectory;
  size?: "xs" | "sm" | "default";
  className?: string;
}) {
  const identity = participantIdentity(participant, directory);
  return (
    <Avatar size={size} className={className} aria-label={identity.name} title={identity.title} data-participant-avatar="">
      {identity.avatarUrl ? <AvatarImage src={identity.avatarUrl} alt={identity.name} /> : <GeneratedAvatar seed={identity.seed} />}
    </Avatar>
  );
}
