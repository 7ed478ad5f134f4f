// The trigger, alias and timer engines and the controller's runtime around them.
export * from "./actionResult";
export * from "./aliasEngine";
export * from "./pattern";
export * from "./restyle";
export * from "./sendRateGuard";
export * from "./timerScheduler";
export * from "./triggerEngine";
export * from "./triggerRuntime";
export * from "./triggerSet";
export * from "./triggerStore";
