import type { ProjectModel } from "../../api/models/page-records.ts";
import { cn } from "../../ui/index.ts";
import { projectAvatarFace } from "./account-display.ts";

export function ProjectAvatar({ project, size }: { project: Pick<ProjectModel, "name" | "icon">; size: "small" | "large" }) {
  const face = projectAvatarFace(project);
  return (
    <span
      aria-hidden="true"
      data-project-avatar={face.kind}
      className={cn(
        "inline-flex shrink-0 items-center justify-center rounded-md font-medium",
        size === "small" ? "size-5 bg-muted text-[0.625rem] text-muted-foreground" : "size-8 text-sm",
        size === "large" && (face.kind === "letter" ? "bg-primary text-primary-foreground" : "bg-muted"),
      )}
    >
      {face.text}
    </span>
  );
}
