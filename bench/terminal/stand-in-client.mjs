// A bare client of the terminal stand-in in its own process, as a page would be: authenticates,
// opens the shell, asks for the output and reports when the end marker arrives.
import { WebSocket } from "ws";

const [url, jwt, bindingJson, bytesText] = process.argv.slice(2);
const binding = JSON.parse(bindingJson);
const socket = new WebSocket(url, "mzx.terminal.v1");
let onFrame = () => {};
socket.on("open", () => socket.send(JSON.stringify({ ch: "system", type: "auth", id: "auth-1", version: 1, jwt, binding })));
socket.on("message", (data) => {
  const frame = JSON.parse(data.toString());
  if (frame.type === "auth_ok") socket.send(JSON.stringify({ ch: "terminal", type: "open", id: binding.runtimeId, cols: 100, rows: 30 }));
  else if (frame.type === "opened") setTimeout(measure, 300);
  else onFrame(frame);
});

function measure() {
  let frames = 0;
  let tail = "";
  const started = performance.now();
  onFrame = (frame) => {
    if (frame.type !== "data") return;
    frames += 1;
    const bytes = Buffer.from(frame.data, "base64");
    // The marker may sit anywhere near the end of a frame, or across two.
    const seen = tail + bytes.subarray(Math.max(0, bytes.length - 256)).toString("latin1");
    tail = seen.slice(-16);
    if (!seen.includes("BENCH-END")) return;
    process.send({ ms: performance.now() - started, frames });
    socket.close();
  };
  const command = `yes 'terminal output line 0123456789 abcdefghijklmnopqrstuvwxyz' | head -c ${bytesText}; echo; printf '\\102ENCH-END\\n'\r`;
  socket.send(JSON.stringify({ ch: "terminal", type: "data", id: binding.runtimeId, data: Buffer.from(command).toString("base64") }));
}
