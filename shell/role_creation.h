#pragma once
// Role creation on page 4 of the LoginWindow: a name, one of three jobs and
// one of two sexes picked with picture buttons that act as radio groups, and
// the one request that creates the role and enters the game.

namespace platform {
class Window;
}

namespace shell {

// Releases the other job buttons and keeps the job (1 战士, 2 法师, 3 道士);
// another value releases nothing but is kept.
void set_new_role_job(const platform::Window& window, int job);
// Releases the other sex button and keeps the sex (1 男, any other 女).
void set_new_role_sex(const platform::Window& window, int sex);

// Clicked handlers of the picture buttons: a click on the chosen button
// leaves it pressed.
void on_job_button(const platform::Window& window, int job);
void on_sex_button(const platform::Window& window, int sex);

// Clicked handler of "按钮9": sends the new role and enters the game with
// the answer.
void on_create_role_button(const platform::Window& window);

// The pictures of the five picture buttons, released and pressed; set when
// the page is shown, once per window.
void set_role_creation_pictures(const platform::Window& window);

void bind_role_creation_handlers();

} // namespace shell
