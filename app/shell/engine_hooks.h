// Joins the casting engine to the shell, the pages and the dialogs: the
// receiver session's hooks, the dongle link, the reverse-stream title,
// touch injection, the settings menu's dialogs. Called once by the start-up before the UI thread runs.
#pragma once

void ConnectEngineHooks();
