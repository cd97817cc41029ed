export { CHAT_SUBPROTOCOL, startChatSandbox } from "./chat-sandbox";
export type { ChatSandbox, ChatSandboxOptions, ReceivedFrame, RuntimeActivity, RuntimeBinding, TurnCompletion } from "./chat-sandbox";
export { echoTurn, startSandboxAgent } from "./sandbox-agent";
export type { AgentTurn, SandboxAgent, SandboxAgentOptions, SandboxAgentScript } from "./sandbox-agent";
export { startTerminalSandbox, TERMINAL_SUBPROTOCOL } from "./terminal-sandbox";
export type { ReceivedTerminalFrame, TerminalRuntimeBinding, TerminalSandbox, TerminalSandboxOptions } from "./terminal-sandbox";
