#version 120
// Noise, static and dirt: film grain that jumps to a new place on every
// timer tick, bright static streaks, and blotches and dust on the glass.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform sampler2D t_texNoise;  // red: white noise around 0.5
uniform sampler2D t_texStatic; // red: streaks on black
uniform sampler2D t_texDirt;   // green: blotches, blue: dust specks
uniform float f_magnetudeNoise;  // grain swing (a sign flips it)
uniform float f_offsetNoise;     // new on every tick
uniform float f_magnetudeStatic;
uniform float f_offsetStatic;
uniform float f_magnetudeDirt;

// Grain repeats across the picture: about one noise texel a pixel at 960 x 540.
const vec2 kGrainRepeat = vec2(3.75, 2.125);
const vec2 kGrainDrift = vec2(1.0, 1.618);
const vec2 kStaticDrift = vec2(0.37, 0.713);
const float kStaticGain = 6.0;
const float kDirtGain = 1.6;

void main()
{
    vec2 uv = v_vTexcoord;
    vec3 colour = texture2D(vl_BaseTexture, uv).rgb;

    // Grain is centred on zero, so the picture keeps its mean brightness.
    float grain = texture2D(t_texNoise, uv * kGrainRepeat + kGrainDrift * f_offsetNoise).r - 0.5;
    colour += vec3(grain * f_magnetudeNoise);

    vec2 staticUv = uv + kStaticDrift * f_offsetNoise + vec2(0.0, f_offsetStatic);
    colour += vec3(texture2D(t_texStatic, staticUv).r * f_magnetudeStatic * kStaticGain);

    vec4 dirt = texture2D(t_texDirt, uv);
    colour *= 1.0 - clamp(f_magnetudeDirt * kDirtGain * (dirt.g + dirt.b), 0.0, 1.0);

    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
