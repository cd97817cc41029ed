// What blocks or shapes a start, below the launch composer, in a fixed order.
import { Button } from "../../ui/index.ts";
import { LaunchTexts, SLOT_METER_LABEL, type LaunchNotice, type SlotMeter } from "./launch-rules.ts";

function SlotMeterView({ meter }: { meter: SlotMeter }) {
  return (
    <div data-slot="launch-slot-meter" className="flex items-center gap-3 text-xs">
      <div role="meter" aria-label={SLOT_METER_LABEL} aria-valuemin={0} aria-valuemax={meter.limit} aria-valuenow={meter.running} className="flex flex-1 gap-0.5">
        {meter.segments > 0 ? (
          Array.from({ length: meter.segments }, (_, index) => (
            <span key={index} className={index < meter.running ? "h-1.5 flex-1 rounded-full bg-warning" : "h-1.5 flex-1 rounded-full bg-muted"} />
          ))
        ) : (
          <span className="h-1.5 flex-1 rounded-full bg-muted">
            <span className="block h-full rounded-full bg-warning" style={{ width: `${(meter.running / meter.limit) * 100}%` }} />
          </span>
        )}
      </div>
      <span className="font-medium">{meter.left}</span>
      <span className="text-muted-foreground">{meter.count}</span>
    </div>
  );
}

export function LaunchNotices({ notices, onRetryGate }: { notices: readonly LaunchNotice[]; onRetryGate: () => void }) {
  if (notices.length === 0) return null;
  return (
    <div data-slot="launch-notices" className="flex flex-col gap-2">
      {notices.map((notice) =>
        notice.kind === "slot-meter" ? (
          <SlotMeterView key={notice.kind} meter={notice.meter} />
        ) : (
          <p
            key={notice.kind}
            data-notice={notice.kind}
            role={notice.kind === "start-error" ? "alert" : undefined}
            className="flex items-center gap-2 text-sm text-muted-foreground data-[notice=start-error]:text-destructive"
          >
            {notice.text}
            {notice.kind === "gate" && notice.retry && (
              <Button variant="outline" size="xs" onClick={onRetryGate}>
                {LaunchTexts.retryCheck}
              </Button>
            )}
          </p>
        ),
      )}
    </div>
  );
}
