export { startControlPlane } from "./control-plane";
export type { ControlPlane, ControlPlaneOptions, RecordedCall, ServiceScript } from "./control-plane";
export { pageOrigin } from "./cors";
export { dashboardApiFiles, dashboardApiServices } from "./schema";
export { testCertificates } from "./certificates";
export type { TestCertificates } from "./certificates";
export { createMessageFeed } from "./message-feed";
export type { MessageFeed } from "./message-feed";
