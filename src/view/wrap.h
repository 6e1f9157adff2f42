#pragma once

// Whether long lines wrap at the view's width or run on past it.
enum class Wrap { On, Off };
