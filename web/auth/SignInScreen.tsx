import "./sign-in.css";

import type { Environment } from "../api/index.ts";
import { apiEnvironment } from "../api/origins/environment.ts";
import { platformWords } from "../frame/platform-words.ts";
import { windowDragRegion } from "../frame/shell-bridge.ts";
import { Alert, AlertDescription, Button, Spinner } from "../ui/index.ts";
import { useApp } from "./AppProvider.tsx";
import type { SignInStatus } from "./app-session.ts";
import { BrandMark } from "./BrandMark.tsx";
import { FlyerBackdrop } from "./FlyerBackdrop.tsx";

export interface SignInScreenViewProps {
  readonly status: SignInStatus;
  readonly error: string | null;
  readonly signIn: () => void;
  readonly signInConfigured: boolean;
  readonly environment: Environment;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The sign-in screen as drawn from its inputs. */
export function SignInScreenView({ status, error, signIn, signInConfigured, environment }: SignInScreenViewProps) {
  const waiting = status === "authenticating";
  return (
    <div data-sign-in-screen="" className="relative flex min-h-0 flex-1 overflow-hidden bg-background text-foreground">
      <div {...windowDragRegion} className="absolute inset-x-0 top-0 z-10 h-[2.75rem]" />
      <section
        data-sign-in-form=""
        {...windowDragRegion}
        className="m-3 flex w-full flex-col justify-center gap-6 rounded-2xl bg-[var(--glass-card)] px-10 py-12 backdrop-blur-2xl md:max-w-[32rem]"
      >
        <div className="flex items-center gap-2">
          <BrandMark waiting={waiting} />
          <span className="font-semibold tracking-tight">Mirtolex</span>
        </div>
        <header className="flex flex-col gap-1">
          <p className="text-xs font-medium text-muted-foreground">Sign in</p>
          <h1 className="text-2xl font-semibold tracking-tight">Welcome back</h1>
          <p className="text-sm text-muted-foreground">Continue in your browser to sign in to Mirtolex.</p>
        </header>
        {error !== null && (
          <Alert variant="destructive" appearance="soft">
            <AlertDescription>
              <strong>Sign-in didn’t complete.</strong> {error}
            </AlertDescription>
          </Alert>
        )}
        {!signInConfigured && (
          <Alert variant="warning" appearance="soft">
            <AlertDescription>
              This build has no <code className="font-mono">VITE_AUTH_CLIENT_ID</code>, so it cannot sign in.
            </AlertDescription>
          </Alert>
        )}
        <div className="flex flex-col gap-3">
          <Button
            size="lg"
            className="w-full"
            data-diagnostics-name="sign-in"
            disabled={waiting || !signInConfigured}
            aria-busy={waiting || undefined}
            onClick={signIn}
          >
            {waiting ? (
              <>
                <Spinner aria-hidden="true" />
                Waiting for your browser
              </>
            ) : (
              "Continue in browser"
            )}
          </Button>
          <p className="text-center text-xs text-muted-foreground">{platformWords().signedInNote}</p>
          {(waiting || error !== null) && (
            <Button variant="link" size="sm" className="self-center" onClick={signIn}>
              Open the browser again
            </Button>
          )}
        </div>
      </section>
      <aside
        data-sign-in-art=""
        className="relative m-3 ml-0 hidden flex-1 overflow-hidden rounded-2xl bg-black md:block"
      >
        <FlyerBackdrop />
        {environment !== "production" && (
          <span className="absolute top-4 left-4 rounded-full border border-white/15 bg-white/5 px-2.5 py-0.5 font-mono text-xs text-white/80">
            {capitalised(environment)}
          </span>
        )}
        <p className="absolute right-8 bottom-8 left-8 text-3xl font-semibold tracking-tight text-white">
          Run every coding agent as one fleet
        </p>
      </aside>
    </div>
  );
}

/** What the root shows without a session. */
export function SignInScreen() {
  const { status, error, signIn } = useApp();
  return (
    <SignInScreenView
      status={status}
      error={error}
      signIn={() => void signIn()}
      signInConfigured={apiEnvironment.signInConfigured}
      environment={apiEnvironment.environment}
    />
  );
}
