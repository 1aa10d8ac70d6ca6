// Opens the page's canvas through the web SDL2, draws one rectangle with SDL's renderer each
// browser frame and reports the renderer in the page title, so a headless browser's
// screenshot and DOM show whether video works.
#include <SDL.h>
#include <emscripten.h>

#include <cstdio>

namespace {

EM_JS(void, SetTitle, (const char* text), { document.title = UTF8ToString(text); });

struct Smoke {
  SDL_Renderer* renderer = nullptr;
  int frames = 0;
  char name[64] = {};
};

void Frame(void* arg) {
  auto* s = static_cast<Smoke*>(arg);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(s->renderer, 20, 30, 60, 255);
  SDL_RenderClear(s->renderer);
  const SDL_Rect rect{90, 180, 360, 600};
  SDL_SetRenderDrawColor(s->renderer, 250, 140, 20, 255);
  SDL_RenderFillRect(s->renderer, &rect);
  SDL_RenderPresent(s->renderer);
  if (++s->frames == 3) {
    char title[96];
    std::snprintf(title, sizeof title, "drawn %s", s->name);
    std::printf("smoke: %s\n", title);
    SetTitle(title);
  }
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("smoke: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, 0);
  static Smoke smoke;
  smoke.renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!smoke.renderer) {
    std::printf("smoke: no renderer: %s\n", SDL_GetError());
    SetTitle("failed: no renderer");
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(smoke.renderer, &info);
  std::snprintf(smoke.name, sizeof smoke.name, "%s", info.name);
  // 0 fps: driven by the browser's frame callback; never returns.
  emscripten_set_main_loop_arg(Frame, &smoke, 0, 1);
  return 0;
}
