export { SignInControl } from './SignInControl';
