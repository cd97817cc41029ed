export { CHAT_SUBPROTOCOL, startChatSandbox } from "./chat-sandbox";
export type { ChatSandbox, ChatSandboxOptions, ReceivedFrame, RuntimeBinding } from "./chat-sandbox";
export { startSandboxAgent } from "./sandbox-agent";
export type { SandboxAgent, SandboxAgentOptions } from "./sandbox-agent";
export { startTerminalSandbox, TERMINAL_SUBPROTOCOL } from "./terminal-sandbox";
export type { ReceivedTerminalFrame, TerminalRuntimeBinding, TerminalSandbox, TerminalSandboxOptions } from "./terminal-sandbox";
