#version 120
// Colour bleeding: chroma trails to the right of what carries it, as a slow
// chroma signal does, and mixes a little with the line above. Luma stays.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform float f_screenWidth;  // one emulated pixel across, in texture units
uniform float f_screenHeight; // one emulated line down, in texture units
uniform float f_bleeding;

const mat3 kRgbToYiq = mat3(0.299, 0.596, 0.211,
                            0.587, -0.274, -0.523,
                            0.114, -0.322, 0.312);
const mat3 kYiqToRgb = mat3(1.0, 1.0, 1.0,
                            0.956, -0.272, -1.106,
                            0.621, -0.647, 1.703);
const int kTaps = 6;
const float kFalloff = 0.55;     // per emulated pixel
const float kTrailShare = 0.85;  // share of the trail at bleeding 1
const float kLineShare = 0.2;    // share of the line above at bleeding 1

vec3 Yiq(vec2 uv)
{
    return kRgbToYiq * texture2D(vl_BaseTexture, uv).rgb;
}

void main()
{
    vec2 uv = v_vTexcoord;
    vec3 c = Yiq(uv);

    // The first tap, weight 1, is the pixel itself: read once.
    vec2 trail = c.yz;
    float total = 1.0;
    for (int i = 1; i < kTaps; i++)
    {
        float weight = exp(-kFalloff * float(i));
        trail += weight * Yiq(uv - vec2(float(i) * f_screenWidth, 0.0)).yz;
        total += weight;
    }
    trail /= total;
    vec2 above = Yiq(uv - vec2(0.0, f_screenHeight)).yz;

    vec2 chroma = mix(c.yz, trail, clamp(f_bleeding * kTrailShare, 0.0, 1.0));
    chroma = mix(chroma, above, clamp(f_bleeding * kLineShare, 0.0, 1.0));
    gl_FragColor = vec4(kYiqToRgb * vec3(c.x, chroma), 1.0) * v_vColour;
}
