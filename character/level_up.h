#pragma once
// Level-up, rebirth and tribulation from the top bar's `按钮7`: its caption
// says which step is due, a click does that step, a right click always asks
// for ten level-ups. Rebirth and tribulation first show a panel with the
// requirements; the server decides every outcome.

namespace character {

// "m=user&a=lvup&num=" + count; refused while a fight runs.
void level_up(int count);

// Fills the rebirth panel from the stored rebirth count and shows it.
void show_rebirth_panel();
void attempt_rebirth();

// Fills the tribulation panel from the stored level and tribulations and
// shows it.
void show_tribulation_panel();
void attempt_tribulation();

// The window handlers of `按钮7` and of both panels.
void bind_level_up_handlers();

} // namespace character
