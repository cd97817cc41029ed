import { BootSequence } from "./boot-sequence.tsx";

BootSequence();
