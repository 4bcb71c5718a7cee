#version 120
// Scanlines: the pattern holds one line period; it repeats once per emulated
// line down the picture and once per emulated pixel across it. f_magnetude is
// what is left of the picture in the darkest part (0: full scanlines) for a
// dark picture; bright parts keep more.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform sampler2D t_texScanline;
uniform float f_screenWidth;  // pattern repeats across
uniform float f_screenHeight; // pattern repeats down: the line count
uniform float f_magnetude;

// A bright beam is wider and fills part of the gap between its lines.
const float kBeamSpread = 0.4;

void main()
{
    vec2 uv = v_vTexcoord;
    vec3 colour = texture2D(vl_BaseTexture, uv).rgb;
    float beam = texture2D(t_texScanline, vec2(uv.x * f_screenWidth, uv.y * f_screenHeight)).r;
    float kept = clamp(f_magnetude, 0.0, 1.0);
    float peak = clamp(max(colour.r, max(colour.g, colour.b)), 0.0, 1.0);
    kept += (1.0 - kept) * kBeamSpread * peak;
    colour *= mix(beam, 1.0, kept);
    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
