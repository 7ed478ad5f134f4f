// Small builders for the engine tests: an item over its kind's defaults.
import type { StyledRun } from "./actionResult";
import {
  defaultAlias,
  defaultTimer,
  defaultTrigger,
  type AliasItem,
  type TimerItem,
  type TriggerItem,
  type TriggerSet,
  type TriggerSetItem,
} from "./triggerSet";

export const trigger = (fields: Partial<TriggerItem>): TriggerItem => ({ ...defaultTrigger(), ...fields });
export const alias = (fields: Partial<AliasItem>): AliasItem => ({ ...defaultAlias(), ...fields });
export const timer = (fields: Partial<TimerItem>): TimerItem => ({ ...defaultTimer(), ...fields });

export const setOf = (...items: TriggerSetItem[]): TriggerSet => ({ version: 2, items, disabledGroups: [] });

export const plain = (text: string): StyledRun[] => [{ text, style: {} }];

export const anyScope = { world: null, character: null };
