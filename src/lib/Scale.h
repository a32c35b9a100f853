#pragma once

// N pixels at 96 pixels per inch, at a display scale (1.5 at 144 dpi), rounded to the
// nearest whole pixel with halves going to the even neighbour (217.5 gives 218).
int ScaleValueBy(int N, double Scale);
