// The typing-while-streaming benchmark's bare page: the markdown renderer alone drawing a reply
// whose chunks arrive over a WebSocket (?ws=<port>) on the agent's schedule, each drawn as it comes.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { Streamdown } from "streamdown";

function Reply({ port }: { port: string }) {
  const [text, setText] = useState("");
  const [streaming, setStreaming] = useState(true);
  useEffect(() => {
    const socket = new WebSocket(`ws://127.0.0.1:${port}/`);
    socket.addEventListener("message", (event) => {
      if (event.data === "") setStreaming(false);
      else setText((current) => current + String(event.data));
    });
    (window as unknown as { bareStream: { restart(): void } }).bareStream = {
      restart: () => {
        setText("");
        setStreaming(true);
        socket.send("go");
      },
    };
    document.title = "ready";
    return () => socket.close();
  }, [port]);
  return (
    <div data-chat-row="" data-message-role="assistant" data-streaming={streaming ? "" : undefined}>
      <Streamdown mode="streaming" isAnimating={streaming}>
        {text}
      </Streamdown>
    </div>
  );
}

const port = new URLSearchParams(location.search).get("ws") ?? "";
createRoot(document.getElementById("root")!).render(<Reply port={port} />);
