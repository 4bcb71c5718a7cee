#version 120
// The set's picture controls: sharpness (negative blurs) across neighbouring
// emulated pixels, contrast about mid grey, brightness, and saturation as a
// mix towards grey (1 grey, 0 unchanged, negative more colourful).
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform float f_screenWidth; // one emulated pixel across, in texture units
uniform float f_brightness;
uniform float f_contrast;
uniform float f_saturation;
uniform float f_sharpness;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);

void main()
{
    vec2 uv = v_vTexcoord;
    vec2 dx = vec2(f_screenWidth, 0.0);
    vec3 c = texture2D(vl_BaseTexture, uv).rgb;
    vec3 blurred = 0.25 * texture2D(vl_BaseTexture, uv - dx).rgb + 0.5 * c + 0.25 * texture2D(vl_BaseTexture, uv + dx).rgb;

    vec3 colour = c + f_sharpness * (c - blurred);
    colour = (colour - 0.5) * f_contrast + 0.5 + f_brightness;
    colour = mix(colour, vec3(dot(colour, kLumaWeights)), f_saturation);
    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
