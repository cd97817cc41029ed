// Ids the composer's parts share.
export const PLAN_MODE_ID = "mzx:plan";
/** The model group of the session's own agent among the agents to continue in. */
export const SESSION_GROUP_ID = "__session__";
