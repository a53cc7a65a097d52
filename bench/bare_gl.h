// What the bare OpenGL programs of the benchmarks share: a hidden 1280x480 window with an OpenGL
// 3.3 core context (no swap wait), and a program linked from two shader texts.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

inline bool bare_gl_window(const char *title, SDL_Window **win, SDL_GLContext *gl) {
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  *win = SDL_CreateWindow(title, 0, 0, 1280, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!*win || !(*gl = SDL_GL_CreateContext(*win))) return false;
  SDL_GL_SetSwapInterval(0);
  return true;
}

inline GLuint bare_gl_program(const char *vs, const char *fs) {
  GLuint p = glCreateProgram();
  for (int i = 0; i < 2; i++) {
    GLuint s = glCreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const char *src = i ? fs : vs;
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(p, s);
    glDeleteShader(s);
  }
  glLinkProgram(p);
  return p;
}
