#pragma once

// Waits for one key press on the console keyboard, read from the console
// itself and never from standard input, without echo and without waiting for
// a line end. Returns at once when no console is attached.
void wait_for_key();
